// neuronkit: back-propagation networks and their trainers.
#pragma once

#include "neuronkit/C1dArray.h"
#include "neuronkit/CAxon.h"
#include "neuronkit/CBackpropagateNeuralNet.h"
#include "neuronkit/CBackpropagateTrainer.h"
#include "neuronkit/CNeuralNet.h"
#include "neuronkit/CNeuralTrainer.h"
#include "neuronkit/CNeuron.h"
#include "neuronkit/CRelaxed.h"
#include "neuronkit/SPair.h"

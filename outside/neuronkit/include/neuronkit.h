// neuronkit: back-propagation networks and their trainers.
#pragma once

#include "neuronkit/C1dArray.h"
#include "neuronkit/CRelaxed.h"
#include "neuronkit/SPair.h"
#include "neuronkit/CNeuron.h"
#include "neuronkit/CAxon.h"
#include "neuronkit/CNeuralNet.h"
#include "neuronkit/CBackpropagateNeuralNet.h"
#include "neuronkit/CNeuralTrainer.h"
#include "neuronkit/CBackpropagateTrainer.h"
